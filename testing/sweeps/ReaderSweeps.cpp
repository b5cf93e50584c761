#include "testing/sweeps/SweepFixture.h"
namespace sweeps {
std::vector<SweptOperation> ReaderOperations() { return {}; }
}  // namespace sweeps
