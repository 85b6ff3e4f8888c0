// Names of hosts, ports and nodes as the service takes them from a client
// or its command line.
#pragma once

#include <optional>
#include <string_view>

// A host name or IP address, with an optional port, and nothing else: fit
// to go into a link.
bool IsPlainHost(std::string_view host);

// The number of a port written in decimal digits alone, from 0 to 65535.
std::optional<int> PortNumber(std::string_view digits);

// A node's name goes into ids and links: 1 to 32 lower case letters,
// digits and '-'.
bool IsNodeName(std::string_view name);
