#include "testing/sweeps/SweepFixture.h"
namespace sweeps {
std::vector<SweptOperation> DocumentOperations() { return {}; }
}  // namespace sweeps
