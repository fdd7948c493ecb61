// The test certificates, made once per test program.
#ifndef TARLOX_TESTS_SUPPORT_SHARED_CERTIFICATES_H_
#define TARLOX_TESTS_SUPPORT_SHARED_CERTIFICATES_H_

#include "support/test_certificates.h"

// Made on first use in a temporary folder that is removed at exit. The
// paths are empty when they could not be made.
const TestCertificates& sharedTestCertificates();

#endif  // TARLOX_TESTS_SUPPORT_SHARED_CERTIFICATES_H_
