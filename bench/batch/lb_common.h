/* Shared helpers of the two lower-bound programs: load the prepared tag, find where a file's audio
 * starts. They do only the file work that any tagger has to do, so their time is the floor. */
#ifndef LB_COMMON_H
#define LB_COMMON_H

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { ID3_HEADER_SIZE = 10 };

static inline void die(const char *what, const char *path) {
    fprintf(stderr, "%s %s: %s\n", what, path, strerror(errno));
    exit(1);
}

/* The new tag is built by the driver and handed over as a file, so the programs time no tag logic. */
static inline unsigned char *load_file(const char *path, size_t *size) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) die("open", path);
    struct stat st;
    if (fstat(fd, &st) != 0) die("stat", path);
    unsigned char *data = malloc((size_t)st.st_size);
    if (data == NULL) die("malloc for", path);
    ssize_t got = read(fd, data, (size_t)st.st_size);
    if (got != st.st_size) die("read", path);
    close(fd);
    *size = (size_t)st.st_size;
    return data;
}

static inline void write_all(int fd, const unsigned char *data, size_t size, const char *path) {
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            die("write", path);
        }
        data += done;
        size -= (size_t)done;
    }
}

/* Offset of the first byte behind the ID3v2 tag (header + syncsafe size), 0 without a tag. */
static inline off_t audio_offset(int fd, const char *path) {
    unsigned char header[ID3_HEADER_SIZE];
    ssize_t got = pread(fd, header, sizeof header, 0);
    if (got < 0) die("read", path);
    if (got < ID3_HEADER_SIZE || memcmp(header, "ID3", 3) != 0) return 0;
    off_t size = ((off_t)(header[6] & 0x7f) << 21) | ((off_t)(header[7] & 0x7f) << 14) |
                 ((off_t)(header[8] & 0x7f) << 7) | (off_t)(header[9] & 0x7f);
    off_t footer = (header[5] & 0x10) ? ID3_HEADER_SIZE : 0;
    return ID3_HEADER_SIZE + size + footer;
}

#endif
