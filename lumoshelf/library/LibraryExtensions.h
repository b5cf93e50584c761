#pragma once

// What the library keeps beyond the records that every version of the program reads: blocks
// after the category tree, inside the library file's seal (LibraryFile.h), whose checksum covers
// them. A program that knows nothing of them stops reading at the end of the tree, or passes
// over them to the seal, and reads the library as it always did (it drops the blocks when it
// saves); this one skips blocks it does not know. A file without a seal holds no blocks.
//
// A block: its name (an archive string), the length of its payload (32-bit), the payload.
// "KeepOnReader": an archive count and the identifiers of the categories kept on the reader.

#include "library/LXCategory.h"

class CLXArchiveReader;
class CLXArchiveWriter;

void StoreLibraryExtensions(CLXArchiveWriter& archive, const CLXCategoryList& categories);
// Applies the blocks that follow the category tree to it. Blocks that are cut or damaged are
// left out; they never make the library unreadable.
void LoadLibraryExtensions(CLXArchiveReader& archive, CLXCategoryList& categories);
