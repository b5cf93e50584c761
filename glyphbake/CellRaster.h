#pragma once

#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace glyphbake {

// One character cell of 1-bit pixels, top row first, as the engine draws it: bit 7 of a byte is
// its leftmost pixel until ReverseBitOrder() turns it into the file's order.
class CellRaster {
public:
    CellRaster(int rows, int widthInPixels);

    int Rows() const { return rows_; }
    int BytesPerRow() const { return bytesPerRow_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

    void Clear();
    // Draws the outline moved by (dx, dy) in 26.6 units; the cell's bottom-left corner is the
    // origin, and ink outside the cell is lost.
    void Render(FT_Library library, FT_Outline& outline, FT_Pos dx, FT_Pos dy);
    void ReverseBitOrder();
    bool Ink(int x, int row) const;

private:
    int rows_;
    int width_;
    int bytesPerRow_;
    std::vector<uint8_t> bytes_;
};

}  // namespace glyphbake
