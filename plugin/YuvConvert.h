// Host frames (packed Y0 Cb Y1 Cr with an optional 16-bit alpha plane,
// 0..4096) to 8-bit BGRA working frames and back, whole or one field.
#pragma once

#include "HostInterfaces.h"
#include "library/core/LumaInterfaces.h"

// Two interleaved fields; any other mode is a progressive frame.
inline constexpr int kFieldModeInterleaved = 2;

// Builds the conversion tables; later calls find them built.
void InitColorTables();

// Binds the module's kernel families (the conversions' row kernels) to the
// highest level the processor runs. A plug-in module runs it once at load;
// a program that links the plug-in side runs it itself.
void BindPluginKernels();

// The frame's pixels with its own row stride (width x bits / 8 when the host
// gives none); all zero for a null frame.
FrameRecord GetHostFrameRecord(IHvpVideoFrame* frame);
// The alpha plane, 2 bytes per sample; all zero when the frame has none or no
// picture area.
FrameRecord GetHostAlphaRecord(IHvpVideoFrame* frame);

// Narrows a record to field 0 or 1 of two interleaved fields; other fields
// and modes leave it as it is.
void SelectFieldView(FrameRecord* record, int fieldIndex, int fieldMode);

// Each converts min(widths) / 2 pairs (an odd last column is left as it was)
// of min(heights) rows, walking each record by its own stride. False, with
// nothing written, for a missing record or data, a width or height of 0 or
// less, a format other than the expected one, or a stride too short for the
// row.
bool ConvertYuv422ToRgba(const FrameRecord* yuv, FrameRecord* bgra);
bool ConvertYuv422AlphaToRgba(const FrameRecord* yuv, const FrameRecord* alpha, FrameRecord* bgra);
bool ConvertRgbaToYuv422(const FrameRecord* bgra, FrameRecord* yuv);
bool ConvertRgbaToYuv422Alpha(const FrameRecord* bgra, FrameRecord* yuv, FrameRecord* alpha);

// A host frame into a BGRA working frame and back, using the alpha plane
// when the host frame has one.
bool ReadHostFrameToRgba(IHvpVideoFrame* hostFrame, IHvpVideoFrame* workFrame, int fieldIndex, int fieldMode);
bool WriteRgbaToHostFrame(IHvpVideoFrame* hostFrame, IHvpVideoFrame* workFrame, int fieldIndex, int fieldMode);

// The odd last pixel of a host frame's rows, which the converters leave
// alone, into the working frame: converted from its own half pair (its luma
// standing in for the pixel the pair lacks), so that an effect never works
// on a column nobody wrote. True, with nothing done, for an even width or a
// host row too short to hold the half pair.
bool ReadOddLastColumn(IHvpVideoFrame* hostFrame, IHvpVideoFrame* workFrame, int fieldIndex, int fieldMode);
