#include "dos/readio.h"

#include <unistd.h>

ReadIo readio = {::read, ::pread};
