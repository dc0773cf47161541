// The numbers of the messages, one name per row of message_texts.def.
//
// kMessage<Name> is a message of the main set (messages that name a command);
// kGeneralMessage<Name> one of the set without a command (numbers 100 to 109,
// chosen where the error names no command). Code passes these names to
// input_error and its relatives, never a bare number of its own.
#pragma once

enum MessageCode : int {
#define QM_TEXT(n, name, text) kMessage##name = n,
#define QM_GENERAL(n, name, text)
#include "core/input/message_texts.def"
#undef QM_TEXT
#undef QM_GENERAL
};

enum GeneralMessageCode : int {
#define QM_TEXT(n, name, text)
#define QM_GENERAL(n, name, text) kGeneralMessage##name = n,
#include "core/input/message_texts.def"
#undef QM_TEXT
#undef QM_GENERAL
};
