#pragma once

namespace ZEVO::Core::AtomicFile {

// The blocks of blockSize bytes that block maps take for a file of dataBlocks data blocks, as ext2
// and ext3 map a file: the inode points at the first 12, then a map block of 4-byte block numbers
// (blockSize / 4 of them) at the next ones, then a map of such maps, then a map of maps of maps;
// a file longer than those reach is counted with further levels of the same kind. blockSize > 0.
unsigned long long MapBlocksOf(unsigned long long dataBlocks, unsigned long long blockSize);

// The most free blocks of blockSize bytes that writing length bytes from the first byte over a
// file of size bytes that holds sectors 512-byte sectors (its st_blocks) can take, on a file system
// that cannot reserve them: the new content's data blocks and every map block that reaches them,
// less the data blocks the file surely holds where the new content goes. The file's sectors count
// its map blocks and a block of extended attributes too, and a file may have holes, so no more is
// credited than its sectors leave once a whole map for its size and one such block are taken off,
// never more than its size rounded down to whole blocks, and never what its own maps hold. On ext2
// and ext3 this is at most the old file's map blocks and one block more than the write takes (a
// whole map for its size and one block more where it has holes); other file systems without
// reservation (FAT's table, an NFS server's) map a file in fewer blocks.
unsigned long long BlocksToWriteInPlace(unsigned long long blockSize, unsigned long long size,
                                        unsigned long long sectors, unsigned long long length);

} // namespace ZEVO::Core::AtomicFile
