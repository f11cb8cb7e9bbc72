#pragma once
// The glyph atlas of a dynamic font: a square texture cut into cells of the
// face's largest advance by its line spacing, 2 pixels apart and from the
// edges. The cells form a list; a glyph that needs a cell takes the one at
// the tail and moves it to the head, so cells are recycled in the order in
// which they were last assigned. A cell used in the current frame is only
// overwritten after the vertex batch is flushed, since queued quads still
// sample it.

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontCV;

class FontAtlas {
public:
    struct Cell {
        int32_t x = 0;
        int32_t y = 0;
        int32_t glyph = -1;  // index in the font's glyph array, -1: none
        int64_t lastUse = -1;
        int32_t prev = -1;
        int32_t next = -1;
    };

    FontAtlas(int size, int cellWidth, int cellHeight);
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // Gives the glyph a cell (rendering it there) and records it in the font.
    void Assign(CFontCV& font, size_t glyph);
    void Touch(int32_t cell);

    int TextureId() const { return m_texture; }
    int Size() const { return m_size; }
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    const std::vector<Cell>& Cells() const { return m_cells; }
    int32_t Head() const { return m_head; }
    int32_t Tail() const { return m_tail; }
    // Times a cell used in this frame was taken (each costs a flush).
    int Flushes() const { return m_flushes; }

private:
    void Unlink(int32_t cell);
    void PushFront(int32_t cell);

    int m_size;
    int m_cellWidth;
    int m_cellHeight;
    int m_texture = -1;
    std::vector<Cell> m_cells;
    int32_t m_head = -1;
    int32_t m_tail = -1;
    int m_flushes = 0;
};

// The FreeType library, started by Font_Init.
void FontAtlas_InitLibrary();
// The frame number glyph uses are stamped with.
int64_t FontAtlas_CurrentFrame();
