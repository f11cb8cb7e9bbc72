// Image loads from URLs for sprites and backgrounds.

#include "runner/data/http_image_loads.h"

#include "runner/asset/background.h"
#include "runner/asset/sprite.h"
#include "runner/core/console.h"
#include "runner/data/ds_tables.h"
#include "runner/data/http_requests.h"

namespace {

// Travels with the request as its userData. The slot is named by index, not by pointer, because it
// may be gone when the reply comes.
struct ImageLoad {
    bool sprite;
    int32_t index;
    SpriteUrlLoad settings;
};

const char* UrlOf(const HTTP_REQ_CONTEXT* record) { return record->m_url != nullptr ? record->m_url : ""; }

// Puts the fetched image into the slot chosen at the start; if that slot no longer exists, the
// reply is dropped quietly.
void Decode(const HTTP_REQ_CONTEXT* record, const ImageLoad& load)
{
    const SpriteUrlLoad& s = load.settings;
    if (load.sprite) {
        CSprite* sprite = Sprite_Data(load.index);
        if (sprite == nullptr) return;
        // A reply must carry an image's own signature: PNG is not guessed.
        if (!sprite->LoadFromBytes(record->m_data, static_cast<size_t>(record->m_received), true, s.imageCount, s.precise,
                                   s.transparent, s.smooth, s.preload, s.xOrigin, s.yOrigin, !s.transparent)) {
            DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", UrlOf(record));
        }
        sprite->m_index = load.index;
        // Whatever already uses this sprite is told that its contents have changed.
        Sprite_InvalidateUsers(load.index);
    } else {
        CBackground* background = Background_Data(load.index);
        if (background == nullptr) return;
        background->LoadFromBytes(record->m_data, static_cast<size_t>(record->m_received), UrlOf(record), s.transparent,
                                  s.smooth, s.preload, !s.transparent);
    }
}

// Runs when the request has completed. The event is raised whether or not an image results: a 404
// with an error page gives status 0 and http_status 404, yet is not decoded, since only a 200
// reply with bytes is.
int32_t ImageLoaded(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapIndex)
{
    const auto* load = static_cast<const ImageLoad*>(userData);
    const DsMapTriple triples[] = {
        {"filename", 0, UrlOf(record)},
        {"id", static_cast<double>(load->index), nullptr},
        {"http_status", static_cast<double>(record->m_httpStatus), nullptr},
        {"status", record->m_received > 0 ? 0.0 : -1.0, nullptr},
    };
    *mapIndex = DS_CreateMap(4, triples);
    if (record->m_httpStatus == 200 && record->m_received > 0) Decode(record, *load);
    return ASYNC_EVENT_IMAGE_LOADED;
}

void ImageCleanup(HTTP_REQ_CONTEXT* record)
{
    delete static_cast<ImageLoad*>(record->m_userData);
    record->m_userData = nullptr;
}

void Start(ImageLoad* load, const char* url)
{
    // Image loads report their failures in the event only.
    HTTP_ErrorLogging() = false;
    // ImageCleanup frees load once the request has been accepted, running or queued; when it was
    // not, load is still ours to delete.
    if (!HTTP_Get(url, ImageLoaded, ImageCleanup, load)) delete load;
}

}  // namespace

void Sprite_StartUrlLoad(int32_t index, const char* url, const SpriteUrlLoad& load)
{
    Start(new ImageLoad{true, index, load}, url);
}

void Background_StartUrlLoad(int32_t index, const char* url, bool transparent, bool smooth, bool preload)
{
    // The values follow the field order of SpriteUrlLoad. Decode does not read the image count,
    // precise flag or origin for a background, so those are fillers.
    Start(new ImageLoad{false, index, {1, false, transparent, smooth, preload, 0, 0}}, url);
}
