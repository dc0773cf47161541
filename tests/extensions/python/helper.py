# A module whose name matches an entry of a "pymodules" folder.
VALUE = 1
