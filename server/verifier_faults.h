// The faults a test build of the verifier commits on a marker line of the
// script ("# verifier-fault: crash", "loop", "open", "socket", "memory"), so
// that the tests can see the sandbox and the server's pool deal with them.
// The verifier the server runs is built without them: there this does
// nothing.
#pragma once

#include <string>

void ActOnFaultMarker(const std::string& script);
