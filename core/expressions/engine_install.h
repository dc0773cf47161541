// Connects the expression engine to the command-file reader and the
// data-line parser: their expression calls (conditions, counts, table rows,
// parameter lines, inline fields, ID lists, *FUNCTION parameters, bracket
// expansion of quoted texts, the seed) go to the engine from then on.
#pragma once

// Installs the engine's routines into the reader's and the parser's hooks.
// Called once at start-up, before the command file is read.
void install_expression_engine();
