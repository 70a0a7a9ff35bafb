// The program's side of the import table.
#pragma once

// Points every entry of `imports`, of the track loader's hooks and of the editor's hooks at the real
// function of its higher layer. No result.
void program_fill_imports();
