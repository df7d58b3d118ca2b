// Warnings about input that the readers and the argument conversions take
// as the line rules say, but that a person would hardly mean so: one line
// on standard error each, and the run goes on unchanged.
#pragma once
