#pragma once
// A recording device installed as the graphics device, with the drawing
// layer in its start state, for tests of what reaches the device.

#include <gtest/gtest.h>

#include <memory>

#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/recording/recording_device.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"

class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto device = std::make_unique<RecordingDevice>(640, 480, Caps());
        m_device = device.get();
        GR_Device_Install(std::move(device));
        GR_Matrices_Reset();
        GR_Frame_Reset();
        g_RenderStateManager.Reset();
        GR_D3D_SetViewport(0, 0, 640, 480);
        g_RenderStateManager.Flush();
        Start_Frame();
        m_device->ClearCalls();
    }
    void TearDown() override
    {
        End_Frame(false);
        GR_Texture_DeleteAll();
        GR_D3D_FreeAllTextures();
        GR_Batch_FreeAll();
        GR_Device_Install(nullptr);
    }
    virtual DeviceCaps Caps() const { return RecordingDevice::DefaultCaps(); }

    RecordingDevice& Device() { return *m_device; }
    // The render states sent since the calls were cleared: (device state, value).
    std::vector<std::pair<uint32_t, uint32_t>> SentStates()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const RecordedCall& call : m_device->CallsOf(RecordedKind::SetRenderState)) out.emplace_back(call.a, call.b);
        return out;
    }

private:
    RecordingDevice* m_device = nullptr;
};
