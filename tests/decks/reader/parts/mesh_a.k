*ELEMENT_SHELL
       1       1       1       2       3       4
