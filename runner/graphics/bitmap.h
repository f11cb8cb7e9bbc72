#pragma once
// TBitmap: a plain in-memory bitmap behind IBitmap, kept as a BMP file
// without its first two bytes ("BM"): at 8 the data offset, 12 the info
// size (40), 16 width, 20 height, 26 bits per pixel; pixels follow. Blocks
// made in memory have their pixels 52 bytes into the block; a loaded file
// keeps its own offset, which counts from the file's start (two bytes before
// the block). BitmapLoader hands a decoded image out as TBitmap frames.
// Format kinds: 1..6 for 1, 4, 8, 15, 16, 24 bits, 7 for 32 bits.

#include <cstddef>
#include <cstdint>
#include <vector>

class IBitmap {
public:
    virtual ~IBitmap() = default;
    // A BMP file ("BM" first); anything else loads nothing.
    virtual void LoadFromData(const uint8_t* data, size_t size) = 0;
    virtual void SetWidth(int width) = 0;
    virtual int GetWidth() const = 0;
    virtual void SetHeight(int height) = 0;
    virtual int GetHeight() const = 0;
    virtual void SetFormat(int kind) = 0;
    virtual int GetFormat() const = 0;
    // The pixels of a row (the block is made on first use) and the pitch.
    virtual uint8_t* Lock(int row, uint8_t** rowPointer, int* pitch) = 0;
    virtual void Unlock() = 0;
    virtual void Assign(const IBitmap* other) = 0;
    virtual void FreeData() = 0;
    virtual int State() const = 0;
    // Takes a block of a size: width and height from its header, kind 7.
    virtual void Attach(std::vector<uint8_t> block) = 0;
    virtual const std::vector<uint8_t>& Block() const = 0;
};

class TBitmap final : public IBitmap {
public:
    void LoadFromData(const uint8_t* data, size_t size) override;
    void SetWidth(int width) override;
    int GetWidth() const override { return m_width; }
    void SetHeight(int height) override;
    int GetHeight() const override { return m_height; }
    void SetFormat(int kind) override;
    int GetFormat() const override { return m_format; }
    uint8_t* Lock(int row, uint8_t** rowPointer, int* pitch) override;
    void Unlock() override {}
    void Assign(const IBitmap* other) override;
    void FreeData() override;
    int State() const override { return 0; }
    void Attach(std::vector<uint8_t> block) override;
    const std::vector<uint8_t>& Block() const override { return m_block; }
    int Pitch() const { return m_pitch; }
    int ChangeCount() const { return m_changes; }

private:
    void Repitch();
    // Reads width, height and kind from the block's header; false when it is not whole.
    bool ReadLoadedBlock();
    std::vector<uint8_t> m_block;
    size_t m_dataOffset = 0;  // of the pixels inside the block
    int m_format = 7;
    int m_width = 0;
    int m_height = 0;
    int m_pitch = 0;
    int m_changes = -1;
};

TBitmap* TBitmap_New();

// One decoded frame held as a 32-bit block.
class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool IsMultiFrame() const = 0;
    virtual int FrameCount() const = 0;
    virtual TBitmap* Frame(int n) const = 0;
};

class BitmapLoader final : public IBitmapLoader {
public:
    // pixels: width x height 32-bit values, copied.
    BitmapLoader(const uint32_t* pixels, int width, int height);
    bool IsMultiFrame() const override { return false; }
    int FrameCount() const override { return 1; }
    TBitmap* Frame(int n) const override;

private:
    std::vector<uint8_t> m_block;
};

BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int width, int height);
