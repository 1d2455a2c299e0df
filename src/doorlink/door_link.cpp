#include "doorlink/link.h"
