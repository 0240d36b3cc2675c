#include "corpus/restore.h"
