/*
 * Runs accepted and refused strings through the checks for plain hosts, port numbers and node
 * names, printing the string that went wrong.
 */
#include "host_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HostName, AcceptsOnlyPlainHostsForLinks) {
  for (const char* host : {"localhost", "localhost:8377", "127.0.0.1:80", "a-b.example.org",
                           "[::1]:8377", "[2001:db8::1]", "x"})
    EXPECT_TRUE(IsPlainHost(host)) << host;
  for (const char* host :
       {"", "a\"b", "host/path", "host:", "host:99999", "host:80:80", "-a.com", "a-.com", "a..b",
        "[::1", "[zz]", "a b", "h<script>", "user@host", "host:8x"})
    EXPECT_FALSE(IsPlainHost(host)) << host;
}

TEST(HostName, ReadsPortsAndNodeNames) {
  EXPECT_EQ(PortNumber("0"), 0);
  EXPECT_EQ(PortNumber("65535"), 65535);
  // "+80" and " 80" are refused though a lenient parser such as strtol would take them; 65536 is
  // one past the range.
  for (const char* port : {"", "65536", "+80", "8x", "123456", " 80"})
    EXPECT_EQ(PortNumber(port), std::nullopt) << port;
  for (std::string node : {"a", "alpha-1", "0", "abcdefghijklmnopqrstuvwxyz-01234"})
    EXPECT_TRUE(IsNodeName(node)) << node;
  for (const char* node : {"", "Alpha", "a_b", "a.b", "a b"})
    EXPECT_FALSE(IsNodeName(node)) << node;
  // The longest name accepted above has 32 characters, so 33 is the first length refused.
  EXPECT_FALSE(IsNodeName(std::string(33, 'n')));
}

}  // namespace
