// TLS.
#ifndef TARLOX_PLATFORM_TLS_H_
#define TARLOX_PLATFORM_TLS_H_

struct ssl_ctx_st;

namespace platform {

// Makes the connections of `context` check the server's certificate chain
// against the system's trusted roots and the name (or address) each
// connection was given with SSL_set1_host; a handshake whose check fails
// does not complete. One context serves connections to any name. 0 on
// success, -1 on failure.
int trustSystemRoots(ssl_ctx_st* context);
// The same with the roots of the PEM file `path` (host text) in place of
// the system's. 0 on success; -1 when the file cannot be read or holds no
// certificate.
int trustRootsFile(ssl_ctx_st* context, const char* path);

}  // namespace platform

#endif  // TARLOX_PLATFORM_TLS_H_
