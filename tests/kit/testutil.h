// SPDX-License-Identifier: MIT
// The test kit, one subject a header: files, processes, screens, messages.
#pragma once

#include "kit/files.h"
#include "kit/messages.h"
#include "kit/processes.h"
#include "kit/random.h"
#include "kit/screens.h"
