# make play: install what is missing, build, play the show (or capture it
# to a video when there is no display).  make test: the same, then every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build test play bench clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

play: build
	@scripts/play.sh $(BUILD)

bench: build
	$(BUILD)/mg_bench_run_frame
	SDL_VIDEODRIVER=offscreen $(BUILD)/mg_bench_mesh_frame
	SDL_VIDEODRIVER=offscreen $(BUILD)/mg_bench_passes
	$(BUILD)/mg_bench_module_render
	$(BUILD)/mg_bench_sound_sheet
	SDL_VIDEODRIVER=offscreen $(BUILD)/mg_bench_scatter
	SDL_VIDEODRIVER=offscreen $(BUILD)/mg_bench_terrain
	SDL_VIDEODRIVER=offscreen $(BUILD)/mg_bench_show_scenes
	# the same scenes on two cores, as a small machine has them
	SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 taskset -c 0,1 $(BUILD)/mg_bench_show_scenes
	SDL_VIDEODRIVER=offscreen $(BUILD)/mg_bench_heavy_passes
	# the heavy passes on two cores as well
	SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 taskset -c 0,1 $(BUILD)/mg_bench_heavy_passes

clean:
	rm -rf $(BUILD)
