// The set-up check: everything a scheduled run needs, tried in seconds and
// reported step by step, without fetching a market or writing a file.
#ifndef TARLOX_APP_SETUP_CHECK_H_
#define TARLOX_APP_SETUP_CHECK_H_

// True when an argument asks for the check: "/check" (as Windows commands
// take options) or "--check" (as POSIX ones do), in either case.
bool isCheckRequest(int argc, const char* const* argv);

// Tries what a run with the loaded settings would use, in the order a run
// meets it: the program, the settings file and its values, the output
// folder (a file of its own made, written and removed there; a folder that
// had to be made removed again), the run log (opened for appending, nothing
// added), the trusted roots, the proxy, the markets, then the site: its
// name, a connection, the proxy's tunnel, the TLS handshake and one request
// of the first selected market's page 1, in one attempt under the [Site]
// timeout, without retries or waits. Each step says OK, or the run's words
// for its fault and what to do; a step that cannot mean anything after a
// failed one says it was not tried. `exePath` is the program's whole name.
// Returns the exit status: 0 when every step held, 1 otherwise.
int runSetupCheck(const char* exePath);

#endif  // TARLOX_APP_SETUP_CHECK_H_
