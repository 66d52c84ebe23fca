#pragma once

namespace quillbeck::platform {

// number * numerator / denominator, computed in 64 bits and rounded to the nearest integer
// (halves away from zero). Like the system call it stands for, it answers -1 when the
// denominator is 0 or the result does not fit in an int.
int MulDiv(int number, int numerator, int denominator);

}  // namespace quillbeck::platform
