#pragma once
// Skeleton-animated sprites: CSkeletonSprite holds the shared skeleton data
// and atlas of one sprite and draws posed skeletons; CSkeletonInstance is
// the pose of one instance (its skeleton, animation tracks with their mix
// times, skin, slot attachments, attachments made from sprite frames, and
// the bounding-box polygons its collision tests use).
//
// An instance's image index counts animation frames at the game's frame
// rate; posing turns a frame and a placement into a pose, re-posing only
// when they changed, and runs the instance's animation-update event when
// asked to, and its animation-event event for each animation event passed
// while it is being drawn or tested (Run_CurrentInstance).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "runner/skeleton/skeleton_pose.h"

class CInstance;
class CDS_List;
class CSprite;
struct DeviceTexture;

// The instance whose drawing or collision test runs (null: none).
extern CInstance* Run_CurrentInstance;

// The game's frame rate as animation frames count it: the room's speed, or
// 30 without a room (the timing source's rate in layer-format games).
int32_t Skeleton_FramesPerSecond();

class CSkeletonInstance;

class CSkeletonSprite {
public:
    // From a container entry: the scrambled description and atlas texts and
    // the page image (which must outlive the sprite) with its stored size.
    CSkeletonSprite(std::span<const uint8_t> description, std::span<const uint8_t> atlas, std::span<const uint8_t> pageImage,
                    int32_t pageWidth, int32_t pageHeight);
    // From a ".json" file (sprite_add): the ".atlas" and ".json" files of
    // that folder and name, each from the save area when there, else from
    // the bundle; the atlas's page images by their bare names.
    explicit CSkeletonSprite(const char* path);
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    bool Load(const std::string& name, const std::string& folder);
    bool IsLoaded() const { return m_data != nullptr; }
    const SkSkeletonData* Data() const { return m_data.get(); }
    const std::string& Error() const { return m_error; }
    // The page's texture, made from its image on first use (null: none).
    DeviceTexture* PageTexture(int32_t page);

    // draw_skeleton, draw_skeleton_time, draw_skeleton_instance and
    // draw_skeleton_collision; names may be null (the first animation, the
    // default skin).
    void Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale, float yscale,
              float angle, uint32_t colour, float alpha, CInstance* instance);
    void DrawTime(const char* animation, const char* skin, float seconds, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha);
    void DrawInstance(const CSkeletonInstance* state, const char* animation, const char* skin, int32_t frame, float x,
                      float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale, float angle);
    // A sprite draw of the skeleton sprite by an instance (or by none).
    void DrawFrame(CInstance* instance, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                   uint32_t colour, float alpha);
    void DrawSkeleton(const SkSkeleton& skeleton, uint32_t colour, float alpha);
    void DrawBounds(const SkBounds& bounds);

    void GetAnimationList(CDS_List* list) const;
    void GetSkinList(CDS_List* list) const;
    void GetSlotData(CDS_List* list) const;

private:
    SkAtlas m_atlas;
    std::unique_ptr<SkSkeletonData> m_data;
    std::string m_error;
    std::span<const uint8_t> m_pageImage;
    int32_t m_pageTexture = -1;
};

class CSkeletonInstance {
public:
    CSkeletonInstance(CSkeletonSprite* sprite, int32_t spriteIndex);
    CSkeletonInstance(const CSkeletonInstance& other);
    ~CSkeletonInstance();
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    int32_t SpriteIndex() const { return m_spriteIndex; }
    CSkeletonSprite* Sprite() const { return m_sprite; }
    SkSkeleton* Skeleton() const { return m_skeleton.get(); }
    const SkBounds& Bounds() const { return m_bounds; }

    int32_t GetTrackFrameCount(int32_t track) const;
    double GetFrame(int32_t track) const;
    void SetFrame(int32_t track, double frame);
    void SetAnimation(const char* name);
    void SetAnimationOnTrack(const char* name, int32_t track);
    void SetMix(const char* from, const char* to, float seconds);
    void SetSkin(const char* name);
    void SetAttachment(const char* slot, const char* name, bool customOnly);
    bool FindAttachment(const char* slot, const char* name) const;
    void ClearTrack(int32_t track);
    void Update(int32_t frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance);

    std::string GetSkinName() const;
    std::string GetAnimationName(int32_t track) const;
    std::string GetAttachmentName(const char* slot) const;
    float GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrameCount(const char* name) const;
    bool CreateAttachmentFromSprite(const char* name, int32_t sprite, int32_t frame, float x, float y, float xscale,
                                    float yscale, float angle);

    bool GetBoneData(const char* bone, int32_t map) const;
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool SetBoneState(const char* bone, int32_t map);

    // Bounds and collision tests, each posing first.
    bool GetBoundingBox(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom, int32_t frame, float x, float y,
                        float xscale, float yscale, float angle);
    bool GetMinMax(float& minX, float& minY, float& maxX, float& maxY);
    int32_t GetNumBounds();
    bool GetBounds(int32_t n, std::string& name, std::vector<float>* points);
    bool PointCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool LineCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                       float x2, float y2);
    bool RectangleCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                            float x2, float y2);
    bool EllipseCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle, int32_t left,
                          int32_t top, int32_t right, int32_t bottom);
    bool SkeletonCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle, CSkeletonInstance* other,
                           int32_t otherFrame, float ox, float oy, float oxscale, float oyscale, float oangle);
    bool SpriteCollision(int32_t frame, float x, float y, float xscale, float yscale, float angle, CSprite* sprite,
                         int32_t bboxLeft, int32_t bboxTop, int32_t bboxRight, int32_t bboxBottom, int32_t otherFrame,
                         float ox, float oy, float oxscale, float oyscale, float oangle);

    bool m_drawCollision = false;

private:
    void SetSkeletonData();
    void AddRegionAttachment(const std::string& name, int32_t texture, float width, float height, float u, float v,
                             float u2, float v2, float x, float y, float xscale, float yscale, float angle);
    void Refresh();

    CSkeletonSprite* m_sprite;
    int32_t m_spriteIndex;
    const SkSkeletonData* m_data = nullptr;
    std::unique_ptr<SkSkeleton> m_skeleton;
    std::unique_ptr<SkAnimationState> m_state;
    SkBounds m_bounds;
    int32_t m_lastFrame = 0;
    bool m_dirty = true;
    float m_rootScaleX = 1, m_rootScaleY = 1;
    int32_t m_currentAnimation = -1;
    std::vector<std::unique_ptr<SkAttachment>> m_custom;
};

// The instance's pose when its sprite (or mask) is a skeleton sprite with
// data, else null; made on first use, made again when the sprite changed.
CSkeletonInstance* Skeleton_Of(CInstance* instance);
// An instance's pose freed with it, and copied with it.
void Skeleton_FreeInstance(CSkeletonInstance* skeleton);
CSkeletonInstance* Skeleton_CopyInstance(const CSkeletonInstance* skeleton);
