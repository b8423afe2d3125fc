#include "host/gpu_rendering.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdlib.h>

namespace lumatrove {
namespace {

// A folder like /dev/dri with the given entries (as plain files: only their names count).
class DriFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/lumatrove-dri-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void add(const char* name) { std::ofstream(dir / name).put('\n'); }
    std::filesystem::path dir;
};

TEST_F(DriFolder, OnlyARenderNodeCounts) {
    EXPECT_FALSE(hasGpuRenderNode(dir.string()));  // empty
    add("card0");                                    // a display-only driver
    add("by-path");
    EXPECT_FALSE(hasGpuRenderNode(dir.string()));
    add("renderD128");
    EXPECT_TRUE(hasGpuRenderNode(dir.string()));
}

TEST(GpuRendering, AMissingFolderMeansNoGpu) {
    EXPECT_FALSE(hasGpuRenderNode("/nonexistent/lumatrove/dri"));
    EXPECT_FALSE(hasGpuRenderNode(""));
}

}  // namespace
}  // namespace lumatrove
