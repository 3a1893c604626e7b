// Load and parse throughput of generated documents of 1 MB and 10 MB in three shapes; the
// MB/s of both sizes should match, showing the parse is linear.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "xml/xml_document.h"

namespace {

// The three generated shapes: many self-closing items with several attributes (flat), one chain of
// nested elements (deep), and a root holding only empty children (siblings). Sizes passes each one
// as range(0).
enum Shape { kFlat, kDeep, kSiblings };

// Appends pieces until the text reaches size bytes, so the result can overshoot by at most one
// piece; the reserve of size + 256 covers that overshoot without reallocating.
std::string Generate(Shape shape, std::size_t size) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  text.reserve(size + 256);
  switch (shape) {
    case kFlat:  // a typical exported file: many items with several attributes each
      text += "<profiles>\r\n";
      // The size test runs before each item, so the last item may carry the text past size.
      for (int i = 0; text.size() < size; ++i) {
        text += "<key index=\"" + std::to_string(i) +
                "\" type=\"2\" value=\"0x1E\" name=\"Caf\xC3\xA9 &amp; &quot;macro&quot;\" "
                "modifier='1' delay=\"35\"/>\r\n";
      }
      text += "</profiles>\r\n";
      break;
    case kDeep: {
      std::size_t depth = 0;
      // Counts the four bytes of each closing tag still to be written. Each level costs 9 + 4 = 13
      // bytes, so for 1 MB the loop stops at a depth of about 80,000 and the finished text ends
      // near 1,048,576 bytes.
      while (text.size() + depth * 4 < size) {
        text += "<n a=\"1\">";
        ++depth;
      }
      for (std::size_t i = 0; i < depth; ++i) text += "</n>";
      break;
    }
    case kSiblings:
      text += "<r>";
      while (text.size() < size) text += "<s/>";
      text += "</r>";
      break;
  }
  return text;
}

// Any value other than kFlat or kDeep is labelled "siblings".
const char* ShapeName(Shape s) { return s == kFlat ? "flat" : s == kDeep ? "deep" : "siblings"; }

void BM_SetDocumentText(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  // range(1) is in megabytes, and shifting left by 20 multiplies by 1,048,576, so the argument 10
  // gives 10,485,760 bytes.
  const std::string text = Generate(shape, static_cast<std::size_t>(state.range(1)) << 20);
  for (auto _ : state) {
    // A new document for each iteration keeps earlier parses from affecting the timing and
    // includes construction in the cost.
    qv::XmlDocument doc;
    const bool ok = doc.SetDocumentText(text);
    // A failed parse reports the run as an error rather than a throughput.
    if (!ok) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(ok);
  }
  // Bytes processed are iterations times text size, which gives the MB/s figure compared across
  // sizes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.SetLabel(ShapeName(shape));
}

void BM_LoadFile(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const std::string text = Generate(shape, static_cast<std::size_t>(state.range(1)) << 20);
  // The process id in the name keeps concurrent runs from sharing the file. If fopen fails,
  // nothing is written and every LoadFile then reports an error.
  const std::string path = "/tmp/qv_xml_bench_" + std::to_string(getpid()) + ".xml";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  for (auto _ : state) {
    qv::XmlDocument doc;
    const bool ok = doc.LoadFile(path);
    if (!ok) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(ok);
  }
  // The file is removed only after the timed loop, so every iteration reads the same bytes.
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.SetLabel(ShapeName(shape));
}

// Walking every item of a flat file with FindElement and reading two attributes.
void BM_ReadAllItems(benchmark::State& state) {
  // The text is built and handed to the document once. Each iteration times only Parse and the
  // walk.
  const std::string text = Generate(kFlat, static_cast<std::size_t>(state.range(0)) << 20);
  qv::XmlDocument doc;
  doc.SetDocumentText(text);
  for (auto _ : state) {
    doc.Parse();
    // After entering profiles, FindElement("key") steps through the items until it finds no more.
    doc.FindElement("profiles");
    doc.EnterElement();
    std::size_t n = 0;
    while (doc.FindElement("key")) {
      // Summing the attribute lengths and passing the sum to DoNotOptimize keeps the reads from
      // being dropped.
      n += doc.GetAttribute("index").size() + doc.GetAttribute("name").size();
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// Writing an export of n items: AppendElement and SetAttribute at the end of a growing text.
void BM_WriteExport(benchmark::State& state) {
  const auto items = static_cast<int>(state.range(0));
  for (auto _ : state) {
    qv::XmlDocument doc;
    // The document starts as just the declaration, so the first AppendElement creates the root.
    doc.SetDocumentText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    doc.AppendElement("profiles");
    doc.EnterElement();
    for (int i = 0; i < items; ++i) {
      doc.AppendElement("key");
      doc.SetAttribute("index", std::to_string(i));
      doc.SetAttribute("name", "a & \"b\"");
    }
    // Asking for the final text makes its construction part of each iteration.
    benchmark::DoNotOptimize(doc.GetDocumentText().size());
  }
  // Items per second come from iterations times the item count in range(0).
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * items);
}

// Registers six argument pairs, each of the three shapes at 1 and at 10 MB.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int shape : {kFlat, kDeep, kSiblings}) {
    for (int mb : {1, 10}) b->Args({shape, mb});
  }
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_SetDocumentText)->Apply(Sizes);
BENCHMARK(BM_LoadFile)->Apply(Sizes);
BENCHMARK(BM_ReadAllItems)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteExport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
