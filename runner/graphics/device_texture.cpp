#include "runner/graphics/device_texture.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/image_decode.h"
#include "runner/graphics/vertex_batch.h"

// A page's decode: the worker owns a copy of the PNG file (the container
// may be gone when a worker is stopped at exit) and fills the block.
struct PageDecode {
    enum class State { Queued, Running, Done };
    std::vector<uint8_t> file;
    int width = 0;
    int height = 0;
    uint32_t* pixels = nullptr;  // from PixelBlock_New, width x height
    bool ok = false;
    bool waiting = false;  // decoded by a worker, its block not yet taken
    State state = State::Queued;
};

namespace {

// Decoded pages are mapped straight from the system and unmapped after the
// upload, so the memory they held goes back at once (a heap would keep the
// pages of a freed block resident). Not cleared: the decoder writes every
// pixel. Sized for a decode in place (a byte a row past the pixels).
uint32_t* PixelBlock_New(int width, int height)
{
    const size_t bytes = GR_PNGPageBytes(width, height);
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    // Every byte is written at once: huge pages take a fault a 2 MiB instead of one a 4 KiB.
    madvise(block, bytes, MADV_HUGEPAGE);
    return static_cast<uint32_t*>(block);
}

void PixelBlock_Free(uint32_t* block, int width, int height)
{
    if (block != nullptr) munmap(block, GR_PNGPageBytes(width, height));
}

void Decode(PageDecode& job)
{
    job.pixels = PixelBlock_New(job.width, job.height);
    job.ok = job.pixels != nullptr && GR_DecodePNGPage(job.file.data(), job.file.size(), job.pixels, job.width, job.height);
    std::vector<uint8_t>().swap(job.file);
}

// Worker threads that decode prefetched pages, started with the first
// prefetch and stopped with the textures (or at exit).
class PageDecoder {
public:
    ~PageDecoder() { Stop(); }

    void Queue(const std::shared_ptr<PageDecode>& job)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_threads.empty()) {
            m_stop = false;
            const unsigned cores = std::thread::hardware_concurrency();
            const unsigned count = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
            for (unsigned i = 0; i < count; ++i) m_threads.emplace_back([this] { Work(); });
        }
        m_queue.push_back(job);
        m_wake.notify_one();
    }

    // Brings the job to done: decoded here when no worker has begun it,
    // else waited for.
    void Finish(const std::shared_ptr<PageDecode>& job)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        if (job->state == PageDecode::State::Queued) {
            Unqueue(job);
            job->state = PageDecode::State::Running;
            hold.unlock();
            Decode(*job);
            hold.lock();
            job->state = PageDecode::State::Done;
            return;
        }
        m_done.wait(hold, [&] { return job->state == PageDecode::State::Done; });
    }

    // Drops a job: out of the queue, or waited for when a worker has it.
    void Cancel(const std::shared_ptr<PageDecode>& job)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        if (job->state == PageDecode::State::Queued) {
            Unqueue(job);
            job->state = PageDecode::State::Done;
        }
        m_done.wait(hold, [&] { return job->state == PageDecode::State::Done; });
        if (job->waiting) {
            job->waiting = false;
            --m_waiting;
            m_wake.notify_one();
        }
        hold.unlock();
        PixelBlock_Free(job->pixels, job->width, job->height);
        job->pixels = nullptr;
    }

    bool Done(const std::shared_ptr<PageDecode>& job)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return job->state == PageDecode::State::Done;
    }

    void Stop()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
            // Jobs still queued are left queued: their records decode them when needed.
            m_queue.clear();
            threads.swap(m_threads);
        }
        m_wake.notify_all();
        for (std::thread& thread : threads) thread.join();
    }

private:
    void Unqueue(const std::shared_ptr<PageDecode>& job)
    {
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), job), m_queue.end());
    }

    void Work()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            // Decoded blocks wait for the frame's end: a few at most, so a
            // long prefetch list does not hold every page decoded at once.
            m_wake.wait(hold, [&] { return m_stop || (!m_queue.empty() && m_waiting < kMaxWaiting); });
            if (m_stop) return;
            std::shared_ptr<PageDecode> job = m_queue.front();
            m_queue.pop_front();
            job->state = PageDecode::State::Running;
            hold.unlock();
            Decode(*job);
            hold.lock();
            job->state = PageDecode::State::Done;
            job->waiting = true;
            ++m_waiting;
            m_done.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<PageDecode>> m_queue;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
    static constexpr int kMaxWaiting = 4;
    int m_waiting = 0;  // worker decodes done whose blocks are not yet taken
};
PageDecoder g_Decoder;

constexpr int kTargetSlots = 4;
constexpr int kSavedFrames = 8;

struct SavedFrame {
    DeviceTexture* targets[kTargetSlots] = {};
};

struct TextureState {
    DeviceTexture* list = nullptr;
    DeviceTexture* targets[kTargetSlots] = {};
    SavedFrame saved[kSavedFrames];
    int savedCount = 0;
    DeviceTexture* lastBound = nullptr;
    int changes = 0;
    std::vector<DeviceTexture*> prefetching;  // pages with a decode not yet uploaded
};
TextureState g_Textures;

int SimultaneousTargets()
{
    GraphicsDevice* device = GR_Device();
    return device == nullptr ? 1 : std::clamp(device->GetDeviceCaps().simultaneousRenderTargets, 1, kTargetSlots);
}

DeviceTexture* NewRecord(int width, int height, int kind, bool renderTarget)
{
    auto* texture = new DeviceTexture;
    texture->kind = kind;
    texture->width = width;
    texture->height = height;
    texture->renderTarget = renderTarget;
    texture->next = g_Textures.list;
    if (g_Textures.list != nullptr) g_Textures.list->previous = texture;
    g_Textures.list = texture;
    return texture;
}

void Unlink(DeviceTexture* texture)
{
    if (texture->previous != nullptr) texture->previous->next = texture->next;
    else if (g_Textures.list == texture) g_Textures.list = texture->next;
    else return;  // not on the list
    if (texture->next != nullptr) texture->next->previous = texture->previous;
    texture->next = texture->previous = nullptr;
}

// A device texture for a record that has none; false when the device refuses.
bool MakeDeviceTexture(DeviceTexture* texture)
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr) return false;
    texture->texture = texture->compressed ? device->CreateCompressedTexture(texture->width, texture->height)
                                           : device->CreateTexture(texture->width, texture->height, texture->renderTarget);
    if (texture->texture == 0) {
        if (DebugConsole != nullptr) DebugConsole->Output("CreateTexture failed - %08x\n", 0x8876017Cu);
        return false;
    }
    if (!texture->memoryCopy.empty()) {
        device->WriteTexture(texture->texture, 0, 0, texture->width, texture->height, texture->memoryCopy.data(), texture->width);
    }
    return true;
}

void DropDecode(DeviceTexture* texture)
{
    if (texture->decode == nullptr) return;
    g_Decoder.Cancel(texture->decode);
    texture->decode.reset();
    auto& list = g_Textures.prefetching;
    list.erase(std::remove(list.begin(), list.end(), texture), list.end());
}

// A page's device texture from its file: the decoded block (its prefetch's,
// or decoded now) goes to the device and is freed. A page that fails is
// reported and not tried again.
bool MakePage(DeviceTexture* texture)
{
    if (texture->failed) return false;
    uint32_t* pixels = nullptr;
    bool decoded = false;
    if (texture->decode != nullptr) {
        g_Decoder.Finish(texture->decode);
        pixels = std::exchange(texture->decode->pixels, nullptr);
        decoded = texture->decode->ok;
        DropDecode(texture);
    } else {
        pixels = PixelBlock_New(texture->width, texture->height);
        decoded = pixels != nullptr && GR_DecodePNGPage(texture->source, texture->sourceSize, pixels, texture->width, texture->height);
    }
    bool made = false;
    if (!decoded) {
        // D3DXERR_INVALIDDATA, as the image loader reports a file it cannot read.
        if (DebugConsole != nullptr) DebugConsole->Output("SetupD3DTexture failed - %08x\n", 0x88760B59u);
    } else if (GraphicsDevice* device = GR_Device()) {
        // The block is the texture's first contents: no clear, no second write.
        texture->texture = device->CreateTextureWithPixels(texture->width, texture->height, texture->compressed, pixels);
        made = texture->texture != 0;
        if (!made && DebugConsole != nullptr) DebugConsole->Output("CreateTexture failed - %08x\n", 0x8876017Cu);
    }
    PixelBlock_Free(pixels, texture->width, texture->height);
    // Without a device nothing is tried, so nothing is given up.
    if (!made && GR_Device() != nullptr) texture->failed = true;
    return made;
}

// Expands a 16-bit A4R4G4B4 pixel to 32 bits.
uint32_t Expand4444(uint16_t p)
{
    const uint32_t a = (p >> 12) & 0xF, r = (p >> 8) & 0xF, g = (p >> 4) & 0xF, b = p & 0xF;
    return (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

}  // namespace

int GR_D3D_GetMaxTextureSize()
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr) return 8192;
    const DeviceCaps caps = device->GetDeviceCaps();
    if (caps.maxTextureWidth == 0 || caps.maxTextureHeight == 0) return 8192;
    return std::min(caps.maxTextureWidth, caps.maxTextureHeight);
}

namespace {

// A side the device surely takes needs no look at its limit: the look makes
// a deferred device.
int SureSide()
{
    GraphicsDevice* device = GR_Device();
    return device != nullptr ? device->SureTextureSide() : 0;
}

bool SidesFit(int width, int height)
{
    const int sure = SureSide();
    if (width <= sure && height <= sure) return true;
    const int max = GR_D3D_GetMaxTextureSize();
    return width <= max && height <= max;
}

}  // namespace

int GR_D3D_RoundTextureSize(int size)
{
    int rounded = 1;
    if (size <= SureSide()) {
        while (rounded < size) rounded *= 2;
        return rounded;
    }
    const int max = GR_D3D_GetMaxTextureSize();
    while (rounded < size) {
        if (rounded * 2 > max) return max;
        rounded *= 2;
    }
    return rounded;
}

DeviceTexture* GR_D3D_CreateTexture(int width, int height, int, uint32_t usage, int kind)
{
    if (width < 1 || height < 1) return nullptr;
    const bool renderTarget = (usage & 2) != 0;
    if (!renderTarget) {
        width = GR_D3D_RoundTextureSize(width);
        height = GR_D3D_RoundTextureSize(height);
    } else if (!SidesFit(width, height)) {
        // Refused before any memory is taken for a size the device cannot make.
        return nullptr;
    }
    DeviceTexture* texture = NewRecord(width, height, kind, renderTarget);
    // A render target's pixels live on the device only (what is drawn into it
    // never reaches a memory copy); its contents start undefined, as on the
    // original device.
    if (!renderTarget) texture->memoryCopy.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    if (!MakeDeviceTexture(texture)) {
        Unlink(texture);
        delete texture;
        return nullptr;
    }
    return texture;
}

DeviceTexture* GR_D3D_CreateTextureFromRGBA(const uint32_t* pixels, int width, int height, TextureDescription* description)
{
    DeviceTexture* texture = GR_D3D_CreateTexture(width, height, 1, 0, TEXTURE_KIND_ARGB);
    if (texture == nullptr) return nullptr;
    GR_D3D_UploadPixels(texture, 0, width, height, pixels);
    if (description != nullptr) {
        *description = TextureDescription{texture->width, texture->height, 32, 0, TEXTURE_KIND_ARGB};
    }
    return texture;
}

DeviceTexture* GR_D3D_CreateTextureFromData(uint8_t* data, size_t size, TextureDescription* description, int kind)
{
    if (data == nullptr || size == 0) return nullptr;
    if (size >= 16 && std::memcmp(data, "RAW ", 4) == 0) {
        uint32_t width = 0, height = 0, format = 0;
        std::memcpy(&width, data + 4, 4);
        std::memcpy(&height, data + 8, 4);
        std::memcpy(&format, data + 12, 4);
        if (width < 1 || height < 1 || width > uint32_t{INT32_MAX} || height > uint32_t{INT32_MAX} ||
            !SidesFit(static_cast<int>(width), static_cast<int>(height))) {
            return nullptr;
        }
        const size_t pixels = static_cast<size_t>(width) * height;
        const size_t bytes = pixels * (format == 1 ? 2 : 4);
        if (format > 1 || size - 16 < bytes) return nullptr;
        uint8_t* body = data + 16;
        std::vector<uint32_t> converted(pixels);
        if (format == 0) {
            for (size_t i = 0; i < pixels; ++i) std::swap(body[i * 4], body[i * 4 + 2]);
            std::memcpy(converted.data(), body, bytes);
        } else {
            for (size_t i = 0; i < pixels; ++i) {
                uint16_t p = 0;
                std::memcpy(&p, body + i * 2, 2);
                p = static_cast<uint16_t>(((p & 0xF) << 12) | ((p & 0xF0) << 4) | ((p >> 4) & 0xF0) | (p >> 12));
                std::memcpy(body + i * 2, &p, 2);
                converted[i] = Expand4444(p);
            }
        }
        const int textureKind = format == 0 ? TEXTURE_KIND_ARGB : TEXTURE_KIND_ARGB4444;
        DeviceTexture* texture = GR_D3D_CreateTexture(static_cast<int>(width), static_cast<int>(height), 1, 0, textureKind);
        if (texture == nullptr) return nullptr;
        GR_D3D_UploadPixels(texture, 0, static_cast<int>(width), static_cast<int>(height), converted.data());
        if (description != nullptr) {
            *description = TextureDescription{static_cast<int>(width), static_cast<int>(height), format == 0 ? 32 : 16, 1, textureKind};
        }
        return texture;
    }
    int width = 0, height = 0;
    uint32_t* pixels = GR_DecodeImageFile(data, size, &width, &height);
    if (pixels == nullptr) return nullptr;
    DeviceTexture* texture = nullptr;
    if (SidesFit(width, height)) {
        // An image file keeps its own size, as the image loader makes it.
        texture = NewRecord(width, height, kind == 0 ? TEXTURE_KIND_ARGB : kind, false);
        // "-compresstextures": an image file's texture is made compressed.
        texture->compressed = Runner_Switches().compressTextures;
        texture->memoryCopy.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
        if (!MakeDeviceTexture(texture)) {
            Unlink(texture);
            delete texture;
            texture = nullptr;
        }
    }
    MemoryManager_Free(pixels);
    if (texture != nullptr && description != nullptr) {
        *description = TextureDescription{width, height, 32, 1, texture->kind};
    }
    return texture;
}

DeviceTexture* GR_D3D_CreatePageTexture(const uint8_t* data, size_t size, TextureDescription* description)
{
    int width = 0, height = 0;
    if (data == nullptr || !GR_PNGSize(data, size, &width, &height)) return nullptr;
    DeviceTexture* texture = NewRecord(width, height, TEXTURE_KIND_ARGB, false);
    texture->compressed = Runner_Switches().compressTextures;
    texture->source = data;
    texture->sourceSize = GR_PNGLength(data, size);
    if (description != nullptr) *description = TextureDescription{width, height, 32, 1, TEXTURE_KIND_ARGB};
    return texture;
}

bool GR_D3D_UploadPixels(DeviceTexture* texture, int, int width, int height, const void* pixels)
{
    if (texture == nullptr || pixels == nullptr) return false;
    const int rows = std::min(height, texture->height);
    const int columns = std::min(width, texture->width);
    if (texture->memoryCopy.size() != static_cast<size_t>(texture->width) * static_cast<size_t>(texture->height)) {
        texture->memoryCopy.assign(static_cast<size_t>(texture->width) * static_cast<size_t>(texture->height), 0);
    }
    const auto* source = static_cast<const uint32_t*>(pixels);
    for (int r = 0; r < rows; ++r) {
        std::memcpy(&texture->memoryCopy[static_cast<size_t>(r) * static_cast<size_t>(texture->width)],
                    source + static_cast<size_t>(r) * static_cast<size_t>(width), static_cast<size_t>(columns) * 4);
    }
    GraphicsDevice* device = GR_Device();
    if (device == nullptr || texture->texture == 0) return false;
    return device->WriteTexture(texture->texture, 0, 0, texture->width, texture->height, texture->memoryCopy.data(), texture->width);
}

bool GR_D3D_UpdateTextureRegion(DeviceTexture* texture, int x, int y, int width, int height)
{
    if (texture == nullptr || texture->memoryCopy.empty()) return false;
    GraphicsDevice* device = GR_Device();
    if (device == nullptr || texture->texture == 0) return true;
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = static_cast<int>(std::min<int64_t>(int64_t{x} + width, texture->width));
    const int bottom = static_cast<int>(std::min<int64_t>(int64_t{y} + height, texture->height));
    if (right <= left || bottom <= top) return true;
    return device->WriteTexture(texture->texture, left, top, right - left, bottom - top,
                                &texture->memoryCopy[static_cast<size_t>(top) * static_cast<size_t>(texture->width) + static_cast<size_t>(left)],
                                texture->width);
}

void GR_D3D_SetTexture(int stage, DeviceTexture* texture)
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr || stage < 0 || stage > 8) return;
    // A page is made when first bound; the draw waits for it.
    if (texture != nullptr && texture->texture == 0 && texture->source != nullptr) MakePage(texture);
    if (texture != nullptr && (texture->flags & TEXTURE_NEEDS_RESOLVE) != 0) GR_D3D_ResolveRenderTarget(texture);
    device->SetTexture(static_cast<uint32_t>(stage), texture != nullptr ? texture->texture : 0);
    if (texture != g_Textures.lastBound) ++g_Textures.changes;
    g_Textures.lastBound = texture;
}

void GR_D3D_SetTextureStageMode(bool modulate)
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr) return;
    const uint32_t op = modulate ? d3dtss::TOP_MODULATE : d3dtss::TOP_SELECTARG1;
    device->SetTextureStageState(0, d3dtss::COLOROP, op);
    device->SetTextureStageState(0, d3dtss::ALPHAOP, op);
    device->SetTextureStageState(0, d3dtss::COLORARG1, d3dtss::TA_TEXTURE);
    device->SetTextureStageState(0, d3dtss::ALPHAARG1, d3dtss::TA_TEXTURE);
    device->SetTextureStageState(0, d3dtss::COLORARG2, d3dtss::TA_DIFFUSE);
    device->SetTextureStageState(0, d3dtss::ALPHAARG2, d3dtss::TA_DIFFUSE);
}

bool GR_D3D_SetRenderTarget(int slot, DeviceTexture* texture)
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr) return false;
    GraphicsFlush();
    if (slot < 0 || slot >= SimultaneousTargets()) return false;
    if (texture != nullptr && !texture->renderTarget) return false;
    const bool ok = device->SetRenderTarget(static_cast<uint32_t>(slot), texture != nullptr ? texture->texture : 0);
    g_Textures.targets[slot] = texture;
    if (texture != nullptr) texture->flags |= TEXTURE_NEEDS_RESOLVE;
    return ok;
}

DeviceTexture* GR_D3D_GetRenderTarget(int slot) { return slot >= 0 && slot < kTargetSlots ? g_Textures.targets[slot] : nullptr; }

bool GR_D3D_PushRenderTargets()
{
    if (g_Textures.savedCount >= kSavedFrames) return false;
    SavedFrame& frame = g_Textures.saved[g_Textures.savedCount++];
    for (int i = 0; i < kTargetSlots; ++i) frame.targets[i] = g_Textures.targets[i];
    return true;
}

bool GR_D3D_PopRenderTargets()
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr || g_Textures.savedCount == 0) return false;
    GraphicsFlush();
    const SavedFrame frame = g_Textures.saved[--g_Textures.savedCount];
    const int slots = SimultaneousTargets();
    for (int i = 0; i < slots; ++i) {
        DeviceTexture* texture = frame.targets[i];
        if (!device->SetRenderTarget(static_cast<uint32_t>(i), texture != nullptr ? texture->texture : 0)) return false;
        g_Textures.targets[i] = texture;
        if (texture != nullptr) texture->flags |= TEXTURE_NEEDS_RESOLVE;
    }
    return true;
}

void GR_D3D_PopAllRenderTargets()
{
    while (g_Textures.savedCount > 0) {
        if (!GR_D3D_PopRenderTargets()) {
            g_Textures.savedCount = 0;
            break;
        }
    }
}

void GR_D3D_EndFrameTargets()
{
    GR_D3D_UploadPrefetched();
    if (g_Textures.savedCount != 1) g_Textures.savedCount = 0;
    GR_D3D_PopRenderTargets();
}

// GL samples what was drawn into a texture directly, so resolving only
// clears the mark.
void GR_D3D_ResolveRenderTarget(DeviceTexture* texture)
{
    if (texture != nullptr) texture->flags &= ~TEXTURE_NEEDS_RESOLVE;
}

bool GR_D3D_EnsureTexture(DeviceTexture* texture)
{
    if (texture == nullptr) return false;
    if (texture->texture != 0) return true;
    return texture->source != nullptr ? MakePage(texture) : MakeDeviceTexture(texture);
}

void GR_D3D_PrefetchTexture(DeviceTexture* texture)
{
    if (texture == nullptr) return;
    if (texture->source == nullptr) {
        GR_D3D_EnsureTexture(texture);
        return;
    }
    if (texture->texture != 0 || texture->failed || texture->decode != nullptr) return;
    auto job = std::make_shared<PageDecode>();
    job->file.assign(texture->source, texture->source + texture->sourceSize);
    job->width = texture->width;
    job->height = texture->height;
    texture->decode = job;
    g_Textures.prefetching.push_back(texture);
    g_Decoder.Queue(job);
}

void GR_D3D_UploadPrefetched()
{
    // Made in the order asked; a decode not yet done waits for a later frame.
    std::vector<DeviceTexture*> ready;
    for (DeviceTexture* texture : g_Textures.prefetching) {
        if (g_Decoder.Done(texture->decode)) ready.push_back(texture);
    }
    for (DeviceTexture* texture : ready) MakePage(texture);
}

void GR_D3D_ReleaseDeviceTexture(DeviceTexture* texture)
{
    if (texture == nullptr || texture->source == nullptr || texture->written) return;
    DropDecode(texture);
    if (texture->texture == 0) return;
    if (g_Textures.lastBound == texture) g_Textures.lastBound = nullptr;
    if (GraphicsDevice* device = GR_Device()) device->ReleaseTexture(texture->texture);
    texture->texture = 0;
}

void GR_D3D_MarkWritten(DeviceTexture* texture)
{
    if (texture != nullptr) texture->written = true;
}

bool GR_D3D_IsSavedTarget(const DeviceTexture* texture)
{
    if (texture == nullptr) return false;
    for (int f = 0; f < g_Textures.savedCount; ++f) {
        for (const DeviceTexture* saved : g_Textures.saved[f].targets) {
            if (saved == texture) return true;
        }
    }
    return false;
}

void GR_D3D_FreeTexture(DeviceTexture* texture)
{
    if (texture == nullptr) return;
    for (int f = 0; f < g_Textures.savedCount; ++f) {
        for (DeviceTexture* saved : g_Textures.saved[f].targets) {
            if (saved == texture) {
                // The graphics layer lies below the interpreter's error report: the refusal goes to the console.
                if (DebugConsole != nullptr) {
                    DebugConsole->Output("Cannot free this surface - call surface_reset_target before calling surface_free\n");
                }
                return;
            }
        }
    }
    for (int i = 0; i < kTargetSlots; ++i) {
        if (g_Textures.targets[i] == texture) {
            if (GraphicsDevice* device = GR_Device()) device->SetRenderTarget(static_cast<uint32_t>(i), 0);
            g_Textures.targets[i] = nullptr;
        }
    }
    if (g_Textures.lastBound == texture) g_Textures.lastBound = nullptr;
    DropDecode(texture);
    if (GraphicsDevice* device = GR_Device(); device != nullptr && texture->texture != 0) device->ReleaseTexture(texture->texture);
    Unlink(texture);
    delete texture;
}

namespace {
// Counts the times every texture went at once.
uint32_t g_AllTexturesFreed = 0;
}  // namespace

uint32_t GR_D3D_AllTexturesFreedCount() { return g_AllTexturesFreed; }

void GR_D3D_FreeAllTextures()
{
    ++g_AllTexturesFreed;
    g_Textures.savedCount = 0;
    for (DeviceTexture*& target : g_Textures.targets) target = nullptr;
    while (g_Textures.list != nullptr) GR_D3D_FreeTexture(g_Textures.list);
    g_Decoder.Stop();
    g_Textures = TextureState{};
}

int GR_D3D_TextureChanges() { return g_Textures.changes; }
