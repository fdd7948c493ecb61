/*
 * A function-local static holds folder and paths together, so even concurrent first calls make
 * them only once.
 */
#include "support/shared_certificates.h"

#include "support/temp_dir.h"

namespace {

struct Made {
  TempDir directory;
  TestCertificates paths;
  Made() {
    if (!makeTestCertificates(directory.path(), &paths)) paths = TestCertificates();
  }
};

}  // namespace

const TestCertificates& sharedTestCertificates() {
  static const Made made;
  return made.paths;
}
