// Keyword codes of settings commands that features other than the set-up
// driver read too (the keyword store's slot of the command).
#pragma once

inline constexpr int kCodeBeta = 115;             // "*BETA"
inline constexpr int kCodeDeveloperReals = 154;   // the developer reals
