// The engine tests run with the policies a plain installation has (no policy
// file): until policies are loaded everything that needs a permission is
// refused, which is right for the program but not what these tests look at.
#include <gtest/gtest.h>

#include "core/Permissions.h"

namespace {

class DefaultPolicies : public testing::Environment {
  public:
    void SetUp() override {
        InitializePoliciesFromFile(false, "C:\\no\\such\\policies.ini");
    }
};

testing::Environment* const gDefaultPolicies = testing::AddGlobalTestEnvironment(new DefaultPolicies);

} // namespace
