/*
 * Draws the audio pages of the debug overlay and sets the flag word that picks one. The source
 * page walks the current context's source list under the context lock and prints a row for each
 * playing source, followed by a box for each buffer in its queue. The sync group page is handed on
 * to g_OggAudio, which is also told which group to show.
 */
#include "runner/audio/audio_debug.h"

#include <cstdint>

#include "runner/audio/al_records.h"
#include "runner/audio/ogg_audio.h"
#include "runner/core/command_line.h"
#include "runner/graphics/debug_overlay.h"

namespace {

constexpr float kLineHeight = 14.0f;

// Colours are given in device order 0xAARRGGBB; the overlay's routines take script order.
constexpr uint32_t Script(uint32_t c) { return (c & 0xFF00FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16; }
// Script swaps the red and blue bytes and leaves alpha and green in place: 0x0FF00000 becomes
// 0x0F0000F0 here, and the mark's 0xFF0000FF becomes 0xFFFF0000.
constexpr uint32_t kOutline = Script(0x0FF00000u);
constexpr uint32_t kText = Script(0xFFFFFFFFu);
constexpr uint32_t kMark = Script(0xFF0000FFu);

// One row: the source's numbers, then a box per queued buffer with the
// place played marked in the current one.
void DrawSource(const ALsource& source, float y, float w3, float w5, float w8)
{
    const ALbuffer* current = source.currentBuffer;
    float x = 10.0f;
    Debug_DrawTextOutlined(x, y, kOutline, kText, "%d", static_cast<int>(source.id));
    x += w3 + 10.0f;
    Debug_DrawTextOutlined(x, y, kOutline, kText, "%d", current != nullptr ? static_cast<int>(current->id) : -1);
    x += w3;
    Debug_DrawTextOutlined(x, y, kOutline, kText, "%d", source.buffersProcessed);
    x += w3;
    Debug_DrawTextOutlined(x, y, kOutline, kText, "%d", source.buffersQueued);
    x += w3;
    // The gain is shown as fixed point with 65536 for 1.0, so 0.5 prints as 32768.
    Debug_DrawTextOutlined(x, y, kOutline, kText, "%d", static_cast<int>(source.gain * 65536.0f));
    x += w5;
    const char* name = current == nullptr ? "none" : current->debugName != nullptr ? current->debugName : "test";
    Debug_DrawTextOutlined(x, y, kOutline, kText, "%-10s", name);
    x += w8;
    Debug_DrawTextOutlined(x, y, kOutline, kText, "%08x", source.offset);
    x += w8;
    for (const ALbuffer* buffer = source.queueHead; buffer != nullptr; buffer = buffer->queueNext) {
        Debug_DrawRect(x, y, 100.0f, kLineHeight, kText);
        Debug_DrawTextOutlined(x + 40.0f, y, kOutline, kMark, "%d", static_cast<int>(buffer->id));
        // The offset counts frames, so the buffer's length in frames scales it.
        if (buffer == current && buffer->frames > 0) {
            // A box is 100 wide, so the place is a percentage: frame 22050 of a 44100 frame buffer
            // puts the mark 50 to the right of the box's left edge.
            const uint32_t at = source.offset * 100u / buffer->frames;
            Debug_DrawRect(x + static_cast<float>(at), y, 1.0f, kLineHeight, kMark);
        }
        x += 105.0f;
    }
}

}  // namespace

void Audio_SetDebug(bool on) { Runner_Switches().debugOverlayFlags = on ? DEBUG_OVERLAY_AUDIO : 0; }

void Audio_SetSyncGroupDebug(int group)
{
    Runner_Switches().debugOverlayFlags = group == -1 ? 0 : DEBUG_OVERLAY_AUDIO_SYNC;
    g_OggAudio.SetSyncGroupDebug(group);
}

void Audio_DrawDebug()
{
    // The column widths are measured in the overlay's own font, so the rows line up.
    const float w3 = Debug_TextWidth("MMM", 3);
    const float w5 = Debug_TextWidth("MMMMM", 5);
    const float w8 = Debug_TextWidth("MMMMMMMM", 8);
    // The mixer thread changes the source list only under this lock.
    ALCcontext* context = AL_LockCurrentContext();
    // Without a context no lock is held, so this return has nothing to unlock.
    if (context == nullptr) return;
    Debug_DrawTextOutlined(10.0f, 100.0f, kOutline, kText, "Audio Debug!");
    Debug_DrawTextOutlined(10.0f, 100.0f + kLineHeight, kOutline, kText, "Active Sources");
    float y = 100.0f + 2.0f * kLineHeight;
    for (const ALsource* source = context->sourcesHead; source != nullptr; source = source->next) {
        // Only playing sources advance y, so skipped ones leave no gap between the rows.
        if (source->state != AL_PLAYING) continue;
        DrawSource(*source, y, w3, w5, w8);
        y += kLineHeight;
    }
    context->lock.Unlock();
}

void Audio_DrawSyncDebug() { g_OggAudio.DrawSyncDebug(); }
