/* Lower bound of a crash-safe rewrite: for each file, the new tag and a copy of the audio go into a
 * temporary file beside it, which is flushed to disk and renamed over the original.
 * Usage: lb_rewrite NEWTAG FILE... */
#include <stdio.h>

#include "lb_common.h"

enum { COPY_BLOCK = 1 << 20 };

static void rewrite(const char *path, const unsigned char *tag, size_t tag_size, unsigned char *block) {
    char temp[4096];
    if (snprintf(temp, sizeof temp, "%s.lbtmp", path) >= (int)sizeof temp) {
        errno = ENAMETOOLONG;
        die("temporary name for", path);
    }
    int in = open(path, O_RDONLY);
    if (in < 0) die("open", path);
    off_t audio = audio_offset(in, path);
    if (lseek(in, audio, SEEK_SET) < 0) die("seek", path);
    struct stat original;
    if (fstat(in, &original) != 0) die("stat", path);
    int out = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) die("create", temp);
    /* The replacement keeps the original's permissions, as any correct replace has to. */
    if (fchmod(out, original.st_mode & 07777) != 0) die("chmod", temp);
    write_all(out, tag, tag_size, temp);
    for (;;) {
        ssize_t got = read(in, block, COPY_BLOCK);
        if (got < 0) {
            if (errno == EINTR) continue;
            die("read", path);
        }
        if (got == 0) break;
        write_all(out, block, (size_t)got, temp);
    }
    if (fsync(out) != 0) die("fsync", temp);
    close(out);
    close(in);
    if (rename(temp, path) != 0) die("rename", temp);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s NEWTAG FILE...\n", argv[0]);
        return 2;
    }
    size_t tag_size;
    unsigned char *tag = load_file(argv[1], &tag_size);
    unsigned char *block = malloc(COPY_BLOCK);
    if (block == NULL) die("malloc", "copy block");
    for (int i = 2; i < argc; ++i) rewrite(argv[i], tag, tag_size, block);
    free(block);
    free(tag);
    return 0;
}
