// Checks of an input error whose message is a text of its own: the text
// follows the line that names the command and its location, and is the
// message field of the command's record in quentar.err.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace quentar_test {

// `output`: the console of the run; `err`: the text of its quentar.err;
// `command`: the command name without its star ("TRIM", "MAT_HSS").
inline void expect_message_below_location(const std::string& output, const std::string& err,
                                          const std::string& command, std::string message) {
  message.erase(0, message.find_first_not_of(' '));
  const std::size_t location = output.find("Error in command *" + command + " at line ");
  ASSERT_NE(location, std::string::npos) << output;
  EXPECT_NE(output.find(message, location), std::string::npos) << output;
  EXPECT_EQ(output.rfind(message, location), std::string::npos) << output;
  const std::size_t record = err.find("#E#" + command + "#");
  ASSERT_NE(record, std::string::npos) << err;
  const std::size_t end = err.find('\n', record);
  const std::string line = err.substr(record, end == std::string::npos ? std::string::npos : end - record);
  EXPECT_EQ(line.find("##"), std::string::npos) << line;
  EXPECT_NE(line.find(message), std::string::npos) << line;
}

}  // namespace quentar_test
