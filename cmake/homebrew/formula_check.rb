# Runs a formula's install and test blocks here, without Homebrew: the
# formula is loaded as Homebrew would load it, with a stand-in for the few
# parts of Homebrew's Formula class that it uses, and built from the
# unpacked source tarball into a temporary prefix.
# Usage: ruby formula_check.rb FORMULA TARBALL
require "fileutils"
require "pathname"
require "tmpdir"

# Homebrew's Pathname#install: each file (or `file => new name`) moved into
# the directory; a file that is not there fails the install.
class InstallDirectory < Pathname
  def install(*sources)
    mkpath
    pairs = sources.flat_map { |source| source.is_a?(Hash) ? source.to_a : [[source, File.basename(source)]] }
    pairs.each do |from, to|
      raise "install: no #{from} in #{Dir.pwd}" unless File.exist?(from)

      puts "==> install #{from} #{self/to}"
      FileUtils.mv(from, self/to)
    end
  end
end

class Formula
  class << self
    %i[desc homepage url sha256 license head depends_on uses_from_macos].each do |name|
      define_method(name) { |*_args, **_options| nil }
    end

    # `test do ... end` in the class body.
    def test(&block)
      @test_block = block
    end

    attr_reader :test_block
  end

  attr_reader :prefix, :testpath

  def initialize(prefix, testpath)
    @prefix = Pathname(prefix)
    @testpath = Pathname(testpath)
  end

  # Written out in full: macOS's own Ruby is 2.6, which has no one-line def.
  def bin
    prefix/"bin"
  end

  def share
    prefix/"share"
  end

  # Where Homebrew puts each shell's completions.
  def bash_completion
    InstallDirectory.new(prefix/"etc/bash_completion.d")
  end

  def zsh_completion
    InstallDirectory.new(share/"zsh/site-functions")
  end

  def fish_completion
    InstallDirectory.new(share/"fish/vendor_completions.d")
  end

  # What Homebrew passes to every CMake build.
  def std_cmake_args
    %W[-DCMAKE_INSTALL_PREFIX=#{prefix} -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_FIND_FRAMEWORK=LAST -DCMAKE_VERBOSE_MAKEFILE=ON -Wno-dev -DBUILD_TESTING=OFF]
  end

  def system(*args)
    puts "==> #{args.join(" ")}"
    Kernel.system(*args) or raise "failed: #{args.join(" ")}"
  end

  def shell_output(command, status = 0)
    output = `#{command}`
    raise "#{command}: exit status #{$?.exitstatus}, expected #{status}\n#{output}" if $?.exitstatus != status

    output
  end

  def assert_match(expected, text)
    found = expected.is_a?(Regexp) ? expected.match?(text) : text.include?(expected)
    raise "expected #{expected.inspect} in:\n#{text}" unless found
  end
end

formula_path, tarball = ARGV
abort "usage: ruby formula_check.rb FORMULA TARBALL" unless formula_path && tarball
load File.expand_path(formula_path)
formula_class = Object.const_get(File.basename(formula_path, ".rb").capitalize)

Dir.mktmpdir("formula-check") do |work|
  Kernel.system("tar", "-xzf", tarball, "-C", work) or abort "cannot unpack #{tarball}"
  source = Dir.glob("#{work}/*/").first or abort "#{tarball} holds no directory"
  FileUtils.mkdir_p(["#{work}/prefix", "#{work}/test"])
  formula = formula_class.new("#{work}/prefix", "#{work}/test")
  Dir.chdir(source) { formula.install }
  Dir.chdir("#{work}/test") { formula.instance_eval(&formula_class.test_block) }
  puts "formula_check: #{formula_path} installs and passes its test"
end
