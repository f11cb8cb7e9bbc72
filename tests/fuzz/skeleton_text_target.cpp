// Skeleton JSON and atlas text: the first byte says where the rest splits
// (at its first zero byte, or not at all) into atlas text and skeleton JSON,
// read as a skeleton sprite reads its two files; a skeleton read is posed
// in its set-up pose and by each of its first animations, and bounded.

#include <algorithm>
#include <memory>
#include <string>

#include "runner/skeleton/skeleton_data.h"
#include "runner/skeleton/skeleton_pose.h"
#include "tests/fuzz/fuzz_targets.h"

int Fuzz_SkeletonText(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16)) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string atlasText;
    std::string json = rest;
    if ((data[0] & 1) != 0) {
        const size_t cut = rest.find('\0');
        atlasText = rest.substr(0, cut);
        json = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
    }
    SkAtlas atlas;
    std::string error;
    SkAtlas_Read(atlasText, atlas, &error, [](SkAtlasPage& page) {
        page.width = 64;
        page.height = 64;
    });
    const std::unique_ptr<SkSkeletonData> read = SkSkeletonData_Read(json, atlas, &error);
    if (read == nullptr) return 0;
    SkSkeleton skeleton(read.get());
    if (!read->skins.empty()) skeleton.SetSkin(0);
    skeleton.UpdateWorldTransform();
    SkAnimationState state(read.get());
    const size_t animations = std::min<size_t>(read->animations.size(), 4);
    for (size_t a = 0; a < animations; ++a) {
        state.SetAnimation(0, static_cast<int32_t>(a), true);
        for (int step = 0; step < 3; ++step) {
            state.Update(0.4f);
            state.Apply(skeleton);
            skeleton.UpdateWorldTransform();
        }
    }
    SkBounds bounds;
    bounds.Update(skeleton);
    (void)bounds.ContainsPoint(0, 0);
    return 0;
}
