/*
 * Runs libjpeg over a stream held in memory and copies out its rows, turning a fatal library error
 * into a false return through setjmp and longjmp.
 */
#include "tests/imaging/jpeg_oracle.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// mgr must stay the first member: onError casts the pointer to it back to the whole Failure.
struct Failure {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void onError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Failure*>(cinfo->err)->jump, 1);
}

// Corrupt-data warnings end here too, so a damaged stream can still return true.
void onMessage(j_common_ptr, int) {}

} // namespace

bool oracleDecode(const std::vector<uint8_t>& jpeg, OracleImage& out)
{
    jpeg_decompress_struct cinfo{};
    Failure failure{};
    cinfo.err = jpeg_std_error(&failure.mgr);
    failure.mgr.error_exit = onError;
    failure.mgr.emit_message = onMessage;
    // Must be armed before the first library call that can fail. cinfo starts zeroed, so
    // destroying it is valid even if creation failed.
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = cinfo.num_components == 3 ? JCS_YCbCr : cinfo.jpeg_color_space;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.comps = cinfo.output_components;
    const size_t stride = static_cast<size_t>(out.width) * out.comps;
    out.samples.resize(stride * out.height);  // reused as it is when a caller decodes again
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.samples.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}
