*PART
"windows part"
