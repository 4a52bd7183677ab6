// The names the server answers to, for the Host check: a page elsewhere
// whose name is made to lead to this address (DNS rebinding) still sends
// its own name, and is refused, whatever address the server is bound to.
// The names are the loopback names, the bound address itself and those the
// user allows; each matches with or without the bound port.
#pragma once

#include <string>
#include <vector>

namespace dxview {

// A name or address as a Host header carries it: lower case, an IPv6
// address in brackets.  Empty when `name` is no host name or address (it
// holds a port, a path, a space or the like).
std::string host_form(const std::string &name);

// The names a server bound to `bind` answers to, given the allowed ones.
std::vector<std::string> served_host_names(const std::string &bind,
                                           const std::vector<std::string> &allowed);

// True when `header` (a Host header's value) is one of `names`, alone or
// followed by ":port".
bool host_allowed(const std::vector<std::string> &names, int port, const std::string &header);

}  // namespace dxview
