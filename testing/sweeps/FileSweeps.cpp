#include "testing/sweeps/SweepFixture.h"
namespace sweeps {
std::vector<SweptOperation> FileOperations() { return {}; }
}  // namespace sweeps
