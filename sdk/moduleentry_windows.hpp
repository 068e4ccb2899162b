// What the Windows module entry keeps for the rest of the module.
#pragma once

// The folder of the module file as Windows loaded it, with its trailing
// backslash (…\Kelmora.vst3\Contents\x86_64-win\); empty before DllMain has
// run or when the path does not fit in MAX_PATH characters.
const wchar_t *moduleDirectory();
