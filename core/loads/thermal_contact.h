// Heat transfer across contact and tied interfaces, once per time step after
// the contact threads are joined (thermal_contact.cpp).
#pragma once

void thermal_contact_step();
