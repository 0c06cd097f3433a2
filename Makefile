# make play: install what is missing, build, play the show (or capture it
# to a video when there is no display).  make test: the same, then every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build test test-sanitize play bench fuzz clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# make test-sanitize: everything ctest runs but the soak label (a whole
# show takes 7 minutes under ASan, the soak test three of them), built with
# AddressSanitizer and UndefinedBehaviorSanitizer into $(ASAN_BUILD); then
# the unit tests (the module player's output thread, the audio devices and
# the PNG workers among them) built with ThreadSanitizer into $(TSAN_BUILD)
# (the fuzz replays, single-threaded and already run under ASan, are not
# built there). Any report fails it; tests/sanitize/run.sh says why a
# library is preloaded, lsan.supp what is suppressed.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan

test-sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMG_SANITIZE=address,undefined >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	tests/sanitize/run.sh $(ASAN_BUILD) address -j$(JOBS) -LE soak
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMG_SANITIZE=thread >/dev/null
	@cmake --build $(TSAN_BUILD) -j$(JOBS) --target mg_unit_tests
	tests/sanitize/run.sh $(TSAN_BUILD) thread -j$(JOBS) -L unit -E '^fuzz_replay_'

# With no display the show is captured to a video, which needs ffmpeg.
play: export MOSSGLADE_WITH_FFMPEG = $(if $(DISPLAY)$(WAYLAND_DISPLAY),0,1)

play: build
	@scripts/play.sh $(BUILD)

# make bench: every benchmark program, each writing its JSON into
# $(BENCH_OUT), then the one table bench/RESULTS.md (goals in bench/goals.tsv).
# A program that fails leaves its figures "not measured" in the table. xmp,
# which the module figure is measured against, is installed for this target.
BENCH_OUT ?= $(BUILD)/bench-results
bench_json = --benchmark_out=$(BENCH_OUT)/$(1).json --benchmark_out_format=json
bench: export MOSSGLADE_WITH_XMP = 1

bench: build
	@rm -rf $(BENCH_OUT) && mkdir -p $(BENCH_OUT)
	-SDL_VIDEODRIVER=offscreen $(BUILD)/mg_bench_gl_info $(BENCH_OUT)/gl_info.json
	-$(BUILD)/mg_bench_run_frame $(call bench_json,run_frame)
	-SDL_VIDEODRIVER=offscreen $(BUILD)/mg_bench_mesh_frame $(call bench_json,mesh_frame)
	-SDL_VIDEODRIVER=offscreen $(BUILD)/mg_bench_passes $(call bench_json,passes)
	-$(BUILD)/mg_bench_module_render $(call bench_json,module_render)
	-$(BUILD)/mg_bench_sound_sheet $(call bench_json,sound_sheet)
	-SDL_VIDEODRIVER=offscreen $(BUILD)/mg_bench_scatter $(call bench_json,scatter)
	-SDL_VIDEODRIVER=offscreen $(BUILD)/mg_bench_terrain $(call bench_json,terrain)
	-SDL_VIDEODRIVER=offscreen $(BUILD)/mg_bench_show_scenes $(call bench_json,show_scenes)
	# the same scenes on two cores, as a small machine has them
	-SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 taskset -c 0,1 $(BUILD)/mg_bench_show_scenes $(call bench_json,show_scenes_2cores)
	-SDL_VIDEODRIVER=offscreen $(BUILD)/mg_bench_heavy_passes $(call bench_json,heavy_passes)
	# the heavy passes on two cores as well
	-SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 taskset -c 0,1 $(BUILD)/mg_bench_heavy_passes $(call bench_json,heavy_passes_2cores)
	-SDL_VIDEODRIVER=offscreen $(BUILD)/mg_bench_program_links $(call bench_json,program_links)
	python3 bench/results.py $(BENCH_OUT) --out bench/RESULTS.md

# make fuzz: the libFuzzer harnesses of fuzz/, built with clang into
# $(FUZZ_BUILD) and run at once for FUZZ_SECONDS each; findings go to
# $(FUZZ_BUILD)/fuzz-findings/NAME/.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

fuzz: deps
	@command -v clang++ >/dev/null || { echo "make fuzz needs clang and libFuzzer (apt-get install clang libclang-rt-dev)" >&2; exit 1; }
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DMG_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ_BUILD) --target mg_fuzz_harnesses -j$(JOBS)
	@fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
