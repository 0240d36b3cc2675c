# The two commands of the README: `make demo` (the main job) and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build demo test sanitize bench clean

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The programs examples/demo.sh runs (kelpipe starts the four stages): `make
# demo` builds only these, not the test suite.
DEMO_PROGRAMS = kelsplit kelparse kelsift kelchain kelpipe build_matrix

demo:
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_PROGRAMS)
	@if [ -x examples/demo.sh ]; then examples/demo.sh $(BUILD); else echo "Built the programs into $(BUILD)/bin."; fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_ARGS=-DKEL_SANITIZE=ON

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKEL_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-bench
