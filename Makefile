# One-line entry points; CMake does the real work.
BUILD      ?= build
TEST_BUILD ?= build-test
JOBS       ?= $(shell nproc)

.PHONY: play build test bench fuzz clean

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSUMGRID_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target sumgrid

play: build
	./$(BUILD)/sumgrid

test:
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSUMGRID_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# Beside nudoku when it is installed (sudo apt-get install nudoku); BENCH_ARGS="--runs 7" etc.
bench: build
	python3 bench/bench.py ./$(BUILD)/sumgrid $(BENCH_ARGS)

fuzz:
	bash fuzz/run.sh

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
