# Reads the run blocks that a runner gives to bash out of workflow and
# composite-action files, and what they install and clone.
# Usage: ruby run-blocks.rb OUT FILE...
# Writes each block as OUT/N.sh (a ${{ }} expression standing as one word)
# and an index OUT/index of tab-separated lines "run LABEL N OPTIONS" (bash
# runs N.sh with OPTIONS), "apt LABEL PACKAGE" and "tag LABEL URL TAG".
require "yaml"
require "shellwords"

out = ARGV.shift
index = File.open(File.join(out, "index"), "w")
expression = "__expression__"
# git clone's options that take the next word as their value.
clone_valued = %w[-o --origin -c --config -j --jobs -u --upload-pack --depth --reference --reference-if-able
                  --separate-git-dir --template --shallow-since --shallow-exclude --filter --server-option]

blocks = []
ARGV.each do |file|
  doc = YAML.safe_load(File.read(file))
  if doc["jobs"]
    doc["jobs"].each do |id, job|
      default = (job["defaults"] || {}).fetch("run", {})["shell"] || (doc["defaults"] || {}).fetch("run", {})["shell"]
      (job["steps"] || []).each_with_index do |step, i|
        blocks << [file, "job #{id}, step #{i + 1}", step, step["shell"] || default] if step["run"]
      end
    end
  elsif doc["runs"] && doc["runs"]["using"] == "composite"
    doc["runs"]["steps"].each_with_index do |step, i|
      blocks << [file, "step #{i + 1}", step, step["shell"]] if step["run"]
    end
  end
end

blocks.each_with_index do |(file, where, step, shell), n|
  next unless shell.nil? || shell =~ /\Abash(\s|\z)/
  label = "#{file}: #{where}#{step["name"] ? " (#{step["name"]})" : ""}"
  script = step["run"].to_s.gsub(/\$\{\{.*?\}\}/m, expression)
  File.write(File.join(out, "#{n}.sh"), script)
  # The options the runner starts bash with: "bash -e {0}" where no shell is
  # named, "bash --noprofile --norc -eo pipefail {0}" for shell: bash.
  options = if shell.nil? then "-e"
            elsif shell.strip == "bash" then "-eo pipefail"
            else shell.split.drop(1).select { |w| w.start_with?("-") && !%w[--noprofile --norc].include?(w) }.join(" ")
            end
  index.puts ["run", label, n, options.empty? ? "+e" : options].join("\t")
  script.gsub("\\\n", " ").split(/\n|;|&&|\|\|?/).each do |command|
    words = (Shellwords.split(command) rescue command.split)
    words = words.take_while { |w| !w.start_with?("#") }
    at = words.index { |w| %w[apt-get apt].include?(File.basename(w)) }
    install = at && words[(at + 1)..-1].index("install")
    if install
      takes_value = false
      words[(at + install + 2)..-1].each do |w|
        if takes_value then takes_value = false
        elsif %w[-o -t -c].include?(w) then takes_value = true
        elsif !w.start_with?("-") && !w.include?("$") && !w.include?(expression)
          index.puts ["apt", label, w.sub(/[=\/].*\z/m, "").sub(/:[a-z0-9]+\z/, "")].join("\t")
        end
      end
    end
    at = words.index("git")
    next unless at && words[at + 1] == "clone"
    rest = words[(at + 2)..-1]
    url = branch = nil
    while (w = rest.shift)
      case w
      when "-b", "--branch" then branch = rest.shift
      when /\A--branch=(.*)\z/ then branch = $1
      when *clone_valued then rest.shift
      when /\A-/ then nil
      else url ||= w
      end
    end
    index.puts ["tag", label, url, branch].join("\t") if url && branch
  end
end
