/* Lower bound of an in-place save: the new tag, exactly as large as the old one, is written at
 * offset 0 of each file; the audio is not touched.
 * Usage: lb_inplace NEWTAG FILE... */
#include <stdio.h>

#include "lb_common.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s NEWTAG FILE...\n", argv[0]);
        return 2;
    }
    size_t tag_size;
    unsigned char *tag = load_file(argv[1], &tag_size);
    for (int i = 2; i < argc; ++i) {
        int fd = open(argv[i], O_WRONLY);
        if (fd < 0) die("open", argv[i]);
        write_all(fd, tag, tag_size, argv[i]);
        close(fd);
    }
    free(tag);
    return 0;
}
