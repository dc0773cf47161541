// Rigid shell elements (type 100): the stored "*ELEMENT_SHELL" records
// (keyword code 26: element ID, part ID, four node IDs; a triangle repeats
// its third node) become the shell tables ip_shell_i2u, ip_shell_node and
// ip_shell_pid, enter the element ID maps, and take their share of the
// corner-node connectivity ip_node_ccon1 / ip_node_ccon2, which the solid
// element store builds around them:
//   1. the solids count their corner incidences into ip_node_ccon1;
//   2. count_shell_node_elements adds the shells and makes running sums;
//   3. the solids file their incidences (element user ID in the first integer
//      of each pair, from the end of the node's range);
//   4. setup_shell_node_lists files the shells, enters them in the ID maps
//      and turns ip_node_ccon1 into start positions;
//   5. after the element store is built, setup_shell_elements numbers the
//      shells by ascending ID and converts every pair to (index, type).
// Every error is an input error of "*ELEMENT_SHELL" on the shell's line and
// ends the run.
#pragma once


void count_shell_node_elements();
void setup_shell_node_lists();
void setup_shell_elements();
